#pragma once

#include <QWidget>
#include <vector>

#include "core/login_form.hpp"
#include "view/ui_dispatch.hpp"

class QLineEdit;
class QPushButton;

namespace client::view {

// The login form: title, user name, masked password and the "Logga in" button, centred.
class LoginView : public QWidget {
 public:
  LoginView(Dispatch dispatch, QWidget* parent = nullptr);

  void render(const core::AuthComponent& auth);
  std::vector<QLineEdit*> text_inputs() const { return {username_, password_}; }

 private:
  Dispatch dispatch_;
  QLineEdit* username_;
  QLineEdit* password_;
  QPushButton* submit_;
};

}  // namespace client::view
