/*
 * Streams two option enums as their qualified C++ names, so that a failed comparison shows a name
 * and not a bare number. Neither switch has a default, which lets a compiler warn when an
 * enumerator is added without a case.
 */
#pragma once
// Readable choices in test messages (SCOPED_TRACE, failed comparisons).

#include <ostream>

#include "state/run_options.h"

namespace kelvra {

inline std::ostream& operator<<(std::ostream& out, RepackChoice choice) {
  switch (choice) {
    case RepackChoice::None:
      return out << "RepackChoice::None";
    case RepackChoice::SevenZip:
      return out << "RepackChoice::SevenZip";
    case RepackChoice::Zip:
      return out << "RepackChoice::Zip";
    case RepackChoice::Nds:
      return out << "RepackChoice::Nds";
    case RepackChoice::DontRepack:
      return out << "RepackChoice::DontRepack";
  }
  // Reached only by a value that matches no case, such as one made by a cast.
  return out << "RepackChoice(?)";
}

inline std::ostream& operator<<(std::ostream& out, NameSeparator separator) {
  switch (separator) {
    case NameSeparator::None:
      return out << "NameSeparator::None";
    case NameSeparator::Space:
      return out << "NameSeparator::Space";
    case NameSeparator::FullStop:
      return out << "NameSeparator::FullStop";
    case NameSeparator::Underscore:
      return out << "NameSeparator::Underscore";
  }
  return out << "NameSeparator(?)";
}

}  // namespace kelvra
