#include "create_channel_modal.hpp"

#include "state.hpp"

namespace client::ui {

void handle_modal_message(State& state, ModalMessage message) {
  if (!state.modal) return;
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, modal_message::ChannelNameChanged>) {
          state.modal->name = std::move(m.text);
        } else if constexpr (std::is_same_v<M, modal_message::Cancel>) {
          state.modal.reset();
        } else {
          if (!state.sender) return;  // not connected yet: the dialog stays open
          // A full or closed queue loses the request silently, as if it had been sent.
          (void)state.sender->try_send(protocol::client::CreateChannel{
              .name = state.modal->name, .is_private = state.modal->is_private});
          state.modal.reset();
        }
      },
      std::move(message));
}

}  // namespace client::ui
