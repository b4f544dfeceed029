// Tests whose fault shows only where windows have a frame: the window manager draws a title bar
// around each window and places it by that frame, which offscreen windows do not have. Each such
// test runs again here under a window manager (tests/common/SmVirtualDesktop.h).
#include <gtest/gtest.h>

#include "tests/common/SmVirtualDesktop.h"

namespace {

// The 增加 cards reopen where the clerk left them, their frame and not their client area there:
// placed by the client area, each opening climbs the height of its title bar.
TEST_F(WindowManagerTest, AddCardsReopenWhereTheyWereLeft) {
  EXPECT_TRUE(SmRunFramed(m_desktop, "TsPlaceDirsTest.AddCardsReopenWhereTheyWereLeft"));
}

}  // namespace
