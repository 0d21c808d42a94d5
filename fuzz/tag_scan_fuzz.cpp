// Any message text: the tag scan and the body never crash, every address is a piece of the text
// between "<image:" and ">", and the body never grows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/images.hpp"
#include "core/message_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto address : client::core::image_addresses(text)) {
    const auto* begin = text.data();
    if (address.empty() || address.data() < begin + 7 ||
        address.data() + address.size() >= begin + text.size() ||
        address.find('>') != std::string_view::npos ||
        text.substr(static_cast<std::size_t>(address.data() - begin) - 7, 7) != "<image:" ||
        address.data()[address.size()] != '>') {
      std::abort();
    }
  }
  if (client::core::message_body(text).size() > size) std::abort();
  return 0;
}
