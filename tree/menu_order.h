// The order in which Haiku's menus show the entries of a folder (Tracker's, and
// WebPositive's Bookmarks menu): its natural comparison of names.
#ifndef TREE_MENU_ORDER_H
#define TREE_MENU_ORDER_H

#include <string>

// Whether a comes before b: ICU's collator at secondary strength, with numeric ordering
// on, so that case alone does not tell names apart, accents do, and "Item 2" comes before
// "Item 10". Names the collator takes as equal go by their bytes, so that the order is
// always the same. Bytes that are not UTF-8 are taken as U+FFFD by the collator.
bool menu_order(const std::string& a, const std::string& b);

#endif
