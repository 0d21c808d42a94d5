#pragma once

#include <string>
#include <variant>

namespace client::core {

// The dialog's own messages.
namespace create_channel_modal {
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

using Message = std::variant<ChannelNameChanged, Create, Cancel>;
}  // namespace create_channel_modal

// What one dialog message comes to; update carries it out.
namespace modal_outcome {
struct Stay {  // the dialog stays open (its name may have changed)
  friend bool operator==(const Stay&, const Stay&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct Create {  // ask the server for this channel, then close
  std::string name;
  bool is_private = false;
  friend bool operator==(const Create&, const Create&) = default;
};
}  // namespace modal_outcome

using ModalOutcome = std::variant<modal_outcome::Stay, modal_outcome::Close, modal_outcome::Create>;

// The open create-channel dialog.
struct CreateChannelModal {
  std::string name;
  bool is_private = false;  // no control changes it
  friend bool operator==(const CreateChannelModal&, const CreateChannelModal&) = default;

  ModalOutcome update(create_channel_modal::Message message);
};

}  // namespace client::core
