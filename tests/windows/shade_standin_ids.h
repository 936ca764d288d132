// The dialog templates of shade-standin.exe.
#pragma once

#define TOLVEN_STANDIN_NAME_DIALOG 200
#define TOLVEN_STANDIN_COORDINATE_DIALOG 201
