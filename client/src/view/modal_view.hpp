#pragma once

#include <QWidget>
#include <vector>

#include "core/create_channel_modal.hpp"
#include "view/ui_dispatch.hpp"

class QLineEdit;

namespace client::view {

// The create-channel dialog: title, name field, "Cancel" and "Create", at the top left.
class ModalView : public QWidget {
 public:
  ModalView(Dispatch dispatch, QWidget* parent = nullptr);

  void render(const core::CreateChannelModal& modal);
  std::vector<QLineEdit*> text_inputs() const { return {name_}; }

 private:
  Dispatch dispatch_;
  QLineEdit* name_;
};

}  // namespace client::view
