// SPDX-License-Identifier: MIT
// Runs the Qt Quick Test cases of this folder (tst_*.qml); CTest passes -import <build>/qml.
#include <QtQuickTest/quicktest.h>

QUICK_TEST_MAIN(dotrel_quick)
