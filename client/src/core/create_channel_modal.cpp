/*
 * Applies one dialog message and tells the caller what to do next; only a changed name alters the
 * dialog itself.
 */
#include "core/create_channel_modal.hpp"

#include "base/overloaded.hpp"

namespace client::core {

ModalOutcome CreateChannelModal::update(create_channel_modal::Message message) {
  return std::visit(
      base::overloaded{
          [this](create_channel_modal::ChannelNameChanged& m) -> ModalOutcome {
            name = std::move(m.text);
            return modal_outcome::Stay{};
          },
          [this](create_channel_modal::Create) -> ModalOutcome {
            // Copies the name as typed, even an empty one; the dialog keeps its own.
            return modal_outcome::Create{name, is_private};
          },
          [](create_channel_modal::Cancel) -> ModalOutcome { return modal_outcome::Close{}; },
      },
      message);
}

}  // namespace client::core
