// The ids of TOLVEN.EXE's resources (shared by the resource script and the window layer).
#pragma once

#define TOLVEN_IDD_ABOUT 100
#define TOLVEN_IDD_MAIN 102
#define TOLVEN_IDI_APP 128
#define TOLVEN_IDD_SETTINGS 103

// The controls of the settings dialog (template 103).
#define TOLVEN_IDC_CRS 2001
#define TOLVEN_IDC_ORIGIN 2002
#define TOLVEN_IDC_SEA_VALUE 2003
#define TOLVEN_IDC_SEA_HOLE 2004
#define TOLVEN_IDC_FILL_MISSING 2005
#define TOLVEN_IDC_SOLID 2006
#define TOLVEN_IDC_SOLID_BASE 2007
#define TOLVEN_IDC_DXF_MESH 2008
#define TOLVEN_IDC_EXACT 2009
#define TOLVEN_IDC_MAX_ERROR 2010
#define TOLVEN_IDC_MAX_TRIANGLES 2011
