// SPDX-License-Identifier: MIT
#include "texts/texts.h"

namespace spredix {

const Texts& texts() { return kEnglishTexts; }

}  // namespace spredix
