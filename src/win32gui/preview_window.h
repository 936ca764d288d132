// The preview window of TOLVEN.EXE (プレビュー): a window of its own class that shows how far the
// picture has got while its thread makes it, then draws the picture from a device-independent
// bitmap with its size and the grid's facts under it. Closing it stops a picture still being
// made. It is modal to the main dialog.
#pragma once

#include <windows.h>

#include <functional>

#include "app/preview_job.h"

namespace tolven::win32gui {

// Called once the picture (or why there is none) is shown, with the preview window: tests look
// at it, then close it (WM_CLOSE).
using PreviewObserver = std::function<void(HWND preview)>;

// Shows job's preview over owner until the user closes it; the owner is disabled meanwhile.
void RunPreviewWindow(HINSTANCE instance, HWND owner, PreviewJob& job,
                      const PreviewObserver& observer);

// The text under the picture as the window shows it (cp932).
std::string PreviewWindowText(HWND preview);

}  // namespace tolven::win32gui
