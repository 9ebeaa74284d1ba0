#include "services/keys.h"

namespace spredix {

std::string key_text(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::Character:
      return std::string(1, static_cast<char>(key.code));
    case KeyEvent::Kind::Extended:
      return std::string{'\0', static_cast<char>(key.code)};
    case KeyEvent::Kind::Modifier:
    case KeyEvent::Kind::Break:
    case KeyEvent::Kind::Pause:
      break;
  }
  return {};
}

}  // namespace spredix
