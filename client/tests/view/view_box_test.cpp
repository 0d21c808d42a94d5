// The numbers the screens fix: no window minimum, inputs of one line with padding 5, buttons as
// wide as their label plus 10 on each side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "runtime/toolkit.hpp"
#include "view/view.hpp"
#include "view/widget_names.hpp"

namespace client::view {
namespace {

struct Screen {
  const char* name;
  core::State state;
};

std::vector<Screen> every_screen() {
  std::vector<Screen> screens(4);
  screens[0].name = "login";
  screens[1].name = "waiting";
  screens[1].state.screen = client::core::Screen::Waiting;
  screens[2].name = "chat";
  screens[2].state.screen = client::core::Screen::Chat;
  screens[2].state.channels = {{1, "general"}, {2, "a channel with a long name indeed"}};
  screens[2].state.members = {{1, "alice"}, {2, "bob"}};
  screens[3].name = "dialog";
  screens[3].state.modal = core::CreateChannelModal{};
  return screens;
}

class ViewBox : public ::testing::Test {
 protected:
  ViewBox() {
    view = new View([](core::Message) {}, &window);
    runtime::show_main_window(window, *view, QString(), QSize(1024, 768));
  }

  void show(const core::State& state) {
    view->render(state);
    QApplication::processEvents();  // lays out what the render changed
    window.layout()->activate();
  }

  QWidget window;
  View* view;
};

TEST_F(ViewBox, NoScreenGivesTheWindowAMinimumOrAMaximum) {
  for (const auto& screen : every_screen()) {
    show(screen.state);
    EXPECT_EQ(window.minimumSize(), QSize(0, 0)) << screen.name;
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << screen.name;
    window.resize(120, 90);  // smaller than the dialog's 400: the window still follows
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(120, 90)) << screen.name;
    window.resize(1024, 768);
  }
}

// The first column, from the left, in which the field shows text-coloured pixels.
int first_text_column(QLineEdit& field) {
  const QImage image = field.grab().toImage();
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) > 170) return x;
    }
  }
  return -1;
}

TEST_F(ViewBox, InputsAreOneLineOfTextWithPaddingFive) {
  int inputs = 0;
  for (const auto& screen : every_screen()) {
    show(screen.state);
    for (auto* field : view->text_inputs()) {
      ++inputs;
      EXPECT_EQ(field->height(), 31) << screen.name;  // 5 + 1.3 x 16 rounded up + 5
      EXPECT_EQ(field->sizeHint().height(), 31) << screen.name;
      field->setText(QStringLiteral("H"));  // a glyph without side bearing to speak of
      const int left = first_text_column(*field);
      EXPECT_GE(left, 5) << screen.name;
      EXPECT_LE(left, 7) << screen.name;
      field->clear();
    }
  }
  EXPECT_EQ(inputs, 4);  // user name, password, chat, channel name
}

TEST_F(ViewBox, ButtonsShrinkToTheirLabelWithPaddingTenAndFive) {
  core::State login_filled;
  login_filled.auth = {.username = "a", .password = "b"};
  core::State dialog;
  dialog.modal = core::CreateChannelModal{};
  const struct {
    const core::State& state;
    const char* name;
    const char* label;
  } cases[] = {{login_filled, widget_name::login_button, "Logga in"},
               {dialog, widget_name::cancel_button, "Cancel"},
               {dialog, widget_name::create_button, "Create"}};
  for (const auto& c : cases) {
    show(c.state);
    auto* button = view->findChild<QPushButton*>(QString::fromLatin1(c.name));
    ASSERT_NE(button, nullptr) << c.label;
    ASSERT_TRUE(button->isVisible()) << c.label;
    EXPECT_EQ(button->text(), QString::fromUtf8(c.label));
    const int label = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    EXPECT_EQ(button->width(), label + 20) << c.label;  // no 80 px minimum
    EXPECT_EQ(button->height(), 31) << c.label;
  }
}

// Titles of size 24 take a line of 1.3 x 24 (31.2, in whole pixels 32), as all text does.
TEST_F(ViewBox, TitlesTakeALineOfOnePointThreeTimesTheirSize) {
  core::State login;
  core::State dialog;
  dialog.modal = core::CreateChannelModal{};
  for (const core::State* state : {&login, &dialog}) {
    show(*state);
    int titles = 0;
    for (auto* label : view->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->font().pixelSize() != 24) continue;
      ++titles;
      EXPECT_EQ(label->height(), 32) << label->text().toStdString();
    }
    EXPECT_EQ(titles, 1);
  }
}

}  // namespace
}  // namespace client::view
