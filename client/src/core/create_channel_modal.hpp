#pragma once

#include <string>
#include <variant>

namespace client {
struct State;
}

namespace client::ui {

// The open create-channel dialog.
struct CreateChannelModal {
  std::string name;
  bool is_private = false;  // no control changes it
  friend bool operator==(const CreateChannelModal&, const CreateChannelModal&) = default;
};

namespace modal_message {
struct ChannelNameChanged {
  std::string text;
  friend bool operator==(const ChannelNameChanged&, const ChannelNameChanged&) = default;
};
struct Create {  // the "Create" button, or Enter in the name field
  friend bool operator==(const Create&, const Create&) = default;
};
struct Cancel {
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
}  // namespace modal_message

using ModalMessage =
    std::variant<modal_message::ChannelNameChanged, modal_message::Create, modal_message::Cancel>;

// Carries out one dialog message on the State; ignored while no dialog is open.
void handle_modal_message(State& state, ModalMessage message);

}  // namespace client::ui
