// The ids of TOLVEN.EXE's resources (shared by the resource script and the window layer).
#pragma once

#define TOLVEN_IDD_ABOUT 100
#define TOLVEN_IDD_MAIN 102
#define TOLVEN_IDI_APP 128
