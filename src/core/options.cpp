/*
 * One Options object, built with its defaults on first call.
 */
#include "core/options.h"

namespace pv {

Options& options() {
  static Options the_options;
  return the_options;
}

}  // namespace pv
