// The desktop's icon theme as the program's icons use it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SmDesktop.h"
#include "tests/common/SmTestMain.h"

TEST(ThemeIcon, AnswersAsTheThemesIconOrItsFallback) {
  // Without a desktop platform (tests run offscreen) only the installed themes' folder is known.
  QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
  SmUseIconTheme();
  QPixmap square(16, 16);
  square.fill(Qt::red);
  const QIcon fallback(square);
  struct Case {
    const char* name;
    bool withFallback;
    bool null;
    bool fromTheme;
  };
  const Case cases[] = {
      {"document-new", false, false, true},
      {"document-new", true, false, true},
      {"sm-no-such-icon", false, true, false},
      {"sm-no-such-icon", true, false, false},
  };
  ASSERT_TRUE(QIcon::hasThemeIcon("document-new"));
  for (const Case& c : cases) {
    const QIcon icon = SmThemeIcon(c.name, c.withFallback ? fallback : QIcon());
    EXPECT_EQ(icon.isNull(), c.null) << c.name << c.withFallback;
    const QIcon expected =
        c.fromTheme ? QIcon::fromTheme(c.name) : (c.withFallback ? fallback : QIcon());
    EXPECT_EQ(icon.pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage())
        << c.name << c.withFallback;
    EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << c.name << c.withFallback;
  }
}

// A dialog's default button that has the focus shows it, also where the focus came without a
// key (the desktop's style shows it only after Tab): it looks otherwise than with the focus in
// a field.
TEST(FocusFrames, AFocusedDefaultButtonShowsItsFrame) {
  SmUseFocusFrames();
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new QLineEdit(&dialog);
  auto* ok = new QPushButton("确定", &dialog);
  layout->addWidget(field);
  layout->addWidget(ok);
  ok->setDefault(true);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  field->setFocus();
  QApplication::processEvents();
  const QImage unfocused = ok->grab().toImage();
  ok->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ok->hasFocus());
  EXPECT_TRUE(ok->isDefault());
  EXPECT_NE(ok->grab().toImage(), unfocused);
}
