#include "core/create_channel_modal.hpp"

#include "base/overloaded.hpp"

namespace client::core {

ModalOutcome CreateChannelModal::update(ModalMessage message) {
  return std::visit(
      base::overloaded{
          [this](modal_message::ChannelNameChanged& m) -> ModalOutcome {
            name = std::move(m.text);
            return modal_outcome::Stay{};
          },
          [this](modal_message::Create) -> ModalOutcome {
            return modal_outcome::Create{name, is_private};
          },
          [](modal_message::Cancel) -> ModalOutcome { return modal_outcome::Close{}; },
      },
      message);
}

}  // namespace client::core
