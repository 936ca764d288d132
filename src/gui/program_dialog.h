// How the program wires its main dialog: CMainDialog over the wxWidgets window, on the desktop the
// Shade link searches. The program, the GUI tests and the GUI tools all wire it here.
#pragma once

#include "app/main_dialog.h"
#include "gui/main_window.h"
#include "shade/desktop.h"

namespace tolven::gui {

// The whole desktop on Windows, Shade's windows included; elsewhere a desktop without windows,
// since Shade runs on Windows alone.
Desktop& ProgramDesktop();

// Routes the window's commands to dialog, then initialises the dialog.
void WireProgramDialog(MainWindow& window, CMainDialog& dialog);

}  // namespace tolven::gui
