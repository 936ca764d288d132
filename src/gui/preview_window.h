// PreviewWindow: the preview (プレビュー) of what the main dialog has loaded: how far the picture
// has got while its thread makes it, then the picture with its size and the grid's facts.
// Closing it stops a picture still being made.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

#include "app/preview_job.h"

class wxButton;
class wxGauge;
class wxStaticBitmap;
class wxStaticText;

namespace tolven::gui {

class PreviewWindow : public wxDialog {
 public:
  PreviewWindow(wxWindow* parent, PreviewJob& job);
  ~PreviewWindow() override;

  // Called once, when the job has ended and the window shows its picture (or why there is none).
  using ShownObserver = std::function<void(PreviewWindow&)>;
  void SetShownObserver(ShownObserver observer) { shown_observer_ = std::move(observer); }
  // The picture as shown (its pixels as the job made them, scaled down to fit the screen), and
  // the text beside it.
  const wxImage& shown_image() const { return shown_; }
  // The picture as the job made it (empty until it is done).
  const preview::PreviewImage& picture() const { return job_.image(); }
  wxString text() const;
  bool finished() const { return finished_; }

 private:
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnButton(wxCommandEvent& event);
  // Shows the job's outcome: its picture and facts, or why there is none.
  void Finish();
  // Stops the job and ends the window.
  void End();

  PreviewJob& job_;
  wxTimer timer_;
  wxStaticBitmap* picture_ = nullptr;
  wxGauge* gauge_ = nullptr;
  wxStaticText* text_ = nullptr;
  wxButton* close_ = nullptr;
  wxImage shown_;
  bool finished_ = false;
  ShownObserver shown_observer_;
};

// The largest picture the window shows unscaled, in pixels: the picture is scaled down to fit.
wxSize PreviewRoom(const wxWindow* window);

}  // namespace tolven::gui
