/*
 * Keeps dialog, menu and icon templates in three maps keyed by the lower-cased name, so a lookup
 * in any case finds the entry. Each template is moved into a heap object that the map owns, so its
 * address does not change when other entries are added.
 */
#include "platform/resources.h"

#include "platform/text.h"

namespace pv::win {

void ResourceTable::add_dialog(DialogTemplate dialog) {
  // Every add and find lower-cases the name, so "Open" and "OPEN" share the key "open" and a
  // second add under either replaces the first.
  std::string key = lower_case(dialog.name);
  dialogs_[key] = std::make_unique<const DialogTemplate>(std::move(dialog));
}

void ResourceTable::add_menu(MenuTemplate menu) {
  std::string key = lower_case(menu.name);
  menus_[key] = std::make_unique<const MenuTemplate>(std::move(menu));
}

void ResourceTable::add_icon(IconTemplate icon) {
  std::string key = lower_case(icon.name);
  icons_[key] = std::make_unique<const IconTemplate>(std::move(icon));
}

const IconTemplate* ResourceTable::find_icon(std::string_view name) const {
  auto found = icons_.find(lower_case(name));
  return found == icons_.end() ? nullptr : found->second.get();
}

const DialogTemplate* ResourceTable::find_dialog(std::string_view name) const {
  auto found = dialogs_.find(lower_case(name));
  return found == dialogs_.end() ? nullptr : found->second.get();
}

const MenuTemplate* ResourceTable::find_menu(std::string_view name) const {
  auto found = menus_.find(lower_case(name));
  return found == menus_.end() ? nullptr : found->second.get();
}

}  // namespace pv::win
