/*
 * A quiet do-nothing host stands in whenever none is set, so host() always has a target.
 */
#include "core/host.h"

namespace pv {
namespace {

Host quiet_host;
Host* current_host = &quiet_host;

}  // namespace

Host& host() {
  return *current_host;
}

void set_host(Host* h) {
  current_host = h != nullptr ? h : &quiet_host;
}

}  // namespace pv
