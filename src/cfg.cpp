#include "cfg.h"

TCfgDlg *CfgDlg = nullptr;
