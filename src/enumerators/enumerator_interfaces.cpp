/*
 * Converts between the attribute word and its letter form. AttributesToLetters and
 * LettersToAttributes both walk the one letter table, so the print order and the accepted letters
 * stay in step. VariantToAttributes picks text parsing or number conversion by the value's kind.
 */
#include "enumerators/enumerator_interfaces.hpp"

#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

// One letter of the table and the single attribute bit it stands for.
struct TAttributeLetter {
  char fLetter;
  TAttributes fBit;
};

// Print order of the letters.
constexpr TAttributeLetter kLetters[] = {
    {'R', kFileAttributeReadOnly},
    {'H', kFileAttributeHidden},
    {'S', kFileAttributeSystem},
    {'D', kFileAttributeDirectory},
    {'A', kFileAttributeArchive},
    {'C', kFileAttributeCompressed},
    {'Q', kFileAttributeSparseFile},
    {'T', kFileAttributeTemporary},
    {'O', kFileAttributeOffline},
    {'U', kFileAttributeUnpinned},
    {'P', kFileAttributePinned},
    {'L', kFileAttributeReparsePoint},
    {'E', kFileAttributeEncrypted},
    {'Z', kFileAttributeHasADS},
    {'I', kFileAttributeNotContentIndexed},
    {'M', kFileAttributeRecallOnDataAccess},
};

// Takes an already upper-cased letter. 'N' is a second spelling of the not-content-indexed bit,
// and 0 signals an unknown letter.
TAttributes bit_of_letter(char pUpper) {
  if (pUpper == 'N') return kFileAttributeNotContentIndexed;
  for (const auto& l : kLetters)
    if (l.fLetter == pUpper) return l.fBit;
  return 0;
}

}  // namespace

std::string AttributesToLetters(TAttributes pAttributes) {
  std::string letters;
  for (const auto& l : kLetters)
    if (pAttributes & l.fBit) letters += l.fLetter;
  return letters;
}

TAttributes LettersToAttributes(const std::string& pText) {
  if (pText.empty()) return 0;
  if (pText == "*") return kAllFilterAttributes;
  TAttributes result = 0;
  for (char c : pText) {
    // Only ASCII lower case is folded, so "rh" reads as 'R' and 'H' and gives 0x1 | 0x2 = 0x3.
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    TAttributes bit = bit_of_letter(upper);
    std::string letter(1, c);
    if (bit == 0)
      throw EConvertError("Unknown File Attribute '" + letter + "' in string '" + pText + "'");
    // Duplicates are found through the bit rather than the letter, so "IN" also raises because
    // both name 0x2000.
    if (result & bit)
      throw EConvertError("File Attribute '" + letter + "' exists more then one time in string '" +
                          pText + "'");
    result |= bit;
  }
  return result;
}

TAttributes VariantToAttributes(const TMetaDataValue& pValue) {
  using K = TMetaDataValue::TKind;
  switch (pValue.Kind()) {
    case K::mvString:
      return LettersToAttributes(pValue.AsString());
    case K::mvInt32:
    case K::mvInt64:
    case K::mvDouble:
      // Both -1 and 0xFFFFFFFF come back as kInvalidAttributes through AttributesFromNumber.
      return AttributesFromNumber(pValue.ToInt64(-1));
    default:
      return kInvalidAttributes;
  }
}

}  // namespace qor::enumerators
