// Prints example packets of both directions in the pretty JSON form.
#include "protocol/dump.hpp"

int main() {
  protocol::print_protocol();
  return 0;
}
