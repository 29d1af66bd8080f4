#include "util/interrupt.h"

namespace cvn::util {

InterruptFlag& operatorInterrupt() {
  static InterruptFlag flag;
  return flag;
}

}  // namespace cvn::util
