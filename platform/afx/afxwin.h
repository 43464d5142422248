// The application framework in one include: programs include this header.
#pragma once

#include "platform/afx/afxapp.h"
#include "platform/afx/afxcoll.h"
#include "platform/afx/afxctl.h"
#include "platform/afx/afxdlg.h"
#include "platform/afx/afxframe.h"
#include "platform/afx/afxgdi.h"
#include "platform/afx/afxgeom.h"
#include "platform/afx/afxres.h"
#include "platform/afx/afxwnd.h"
#include "platform/core/cstring.h"
