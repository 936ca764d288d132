/*
 * Shows how far a PreviewJob has got, then its picture and text. The constructor builds the
 * controls and starts a timer; each tick reads the job's row counts, and the first tick that finds
 * the job done runs Finish, which waits for the job and shows its result. Closing the window,
 * pressing the button and destroying it all stop the timer, then the job. The job is held by
 * reference, so it must outlive the window.
 */
#include "gui/preview_window.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>

#include "gui/wx_text.h"

namespace tolven::gui {
namespace {

constexpr int kGaugeRange = 1000;
// The job is looked at this often: the bar moves smoothly, and an idle window costs nothing.
constexpr int kPollMilliseconds = 50;

}  // namespace

wxSize PreviewRoom(const wxWindow* window) {
  // Two thirds of the display the window is on, so that the text and the button fit beside it.
  const int index = wxDisplay::GetFromWindow(window);
  // A window on no display gives wxNOT_FOUND; the first display serves then.
  const wxRect area =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  // A client area of 1920 by 1080 gives 1280 by 720; the floors keep a usable size on a very small
  // display.
  return {std::max(200, area.width * 2 / 3), std::max(150, area.height * 2 / 3)};
}

PreviewWindow::PreviewWindow(wxWindow* parent, PreviewJob& job)
    : wxDialog(parent, wxID_ANY, FromCp932(PreviewTitle()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      job_(job),
      timer_(this) {
  // Set before the controls are made, since they take their font from the window as they are
  // created.
  if (parent != nullptr) SetFont(parent->GetFont());
  const wxSize room = PreviewRoom(parent != nullptr ? parent : this);
  // Until the picture is there, a blank of the room's width keeps the window from jumping.
  wxImage blank(std::min(room.x, 480), std::min(room.y, 320));
  blank.SetRGB(wxRect(0, 0, blank.GetWidth(), blank.GetHeight()), 0xe8, 0xe8, 0xe8);
  picture_ = new wxStaticBitmap(this, wxID_ANY, wxBitmap(blank));
  gauge_ = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, wxDefaultSize,
                       wxGA_HORIZONTAL | wxGA_SMOOTH);
  text_ = new wxStaticText(this, wxID_ANY, FromCp932(PreviewText(job_)));
  close_ = new wxButton(this, wxID_CANCEL, U8("閉じる"));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(picture_, 0, wxALIGN_CENTER | wxALL, 8);
  top->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(text_, 0, wxEXPAND | wxALL, 8);
  top->Add(close_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  Centre();

  Bind(wxEVT_TIMER, &PreviewWindow::OnTimer, this);
  Bind(wxEVT_CLOSE_WINDOW, &PreviewWindow::OnClose, this);
  Bind(wxEVT_BUTTON, &PreviewWindow::OnButton, this, wxID_CANCEL);
  timer_.Start(kPollMilliseconds);
}

PreviewWindow::~PreviewWindow() {
  timer_.Stop();
  job_.Stop();
}

wxString PreviewWindow::text() const { return text_->GetLabel(); }

void PreviewWindow::OnTimer(wxTimerEvent&) {
  // A tick already queued when Finish stopped the timer can still arrive; it must not run Finish
  // again.
  if (finished_) return;
  if (!job_.done()) {
    const long long total = job_.rows_total();
    if (total > 0) {
      // 300 of 1200 rows give 1000 * 300 / 1200 = 250. Multiplying first keeps the fraction that
      // integer division would drop.
      gauge_->SetValue(static_cast<int>(kGaugeRange * std::min(job_.rows_read(), total) / total));
    } else {
      // With no total yet there is nothing to divide by, so the bar only shows activity.
      gauge_->Pulse();
    }
    text_->SetLabel(FromCp932(PreviewText(job_)));
    return;
  }
  Finish();
}

void PreviewWindow::Finish() {
  timer_.Stop();
  finished_ = true;
  // The result is read only after this wait.
  job_.Wait();
  gauge_->SetValue(kGaugeRange);
  const preview::PreviewImage& image = job_.image();
  if (job_.outcome().end == convert::ExportEnd::kDone && image.width > 0 && image.height > 0) {
    wxImage picture(image.width, image.height, false);
    // Relies on rgb holding exactly width * height * 3 bytes, the size of the wxImage's own
    // buffer.
    std::memcpy(picture.GetData(), image.rgb.data(), image.rgb.size());
    // A picture larger than the room is shown smaller, its shape kept.
    const wxSize room = PreviewRoom(this);
    // The tighter side decides, and 1.0 prevents enlarging: 2560 by 1000 in a room of 1280 by 720
    // gives min(1, 0.5, 0.72) = 0.5, so 1280 by 500.
    const double scale = std::min({1.0, static_cast<double>(room.x) / image.width,
                                   static_cast<double>(room.y) / image.height});
    if (scale < 1.0) {
      picture.Rescale(std::max(1, static_cast<int>(image.width * scale)),
                      std::max(1, static_cast<int>(image.height * scale)),
                      wxIMAGE_QUALITY_BOX_AVERAGE);
    }
    shown_ = picture;
    picture_->SetBitmap(wxBitmap(picture));
  }
  text_->SetLabel(FromCp932(PreviewText(job_)));
  GetSizer()->Fit(this);
  Centre();
  Refresh();
  // Deferred to the event loop, so the observer runs after Finish has returned.
  if (shown_observer_) CallAfter([this] { shown_observer_(*this); });
}

void PreviewWindow::End() {
  timer_.Stop();
  job_.Stop();
  // EndModal is valid only under ShowModal; a modeless window is just hidden and stays allocated.
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Hide();
  }
}

void PreviewWindow::OnClose(wxCloseEvent&) { End(); }

void PreviewWindow::OnButton(wxCommandEvent&) { End(); }

}  // namespace tolven::gui
