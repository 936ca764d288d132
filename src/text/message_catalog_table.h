// The table compiled from po/ja.po: an English msgid and its Japanese text (UTF-8), ended by a
// pair of null pointers.
#pragma once

namespace tolven {

struct CatalogEntry {
  const char* english;
  const char* japanese;
};

extern const CatalogEntry kJapaneseCatalog[];

}  // namespace tolven
