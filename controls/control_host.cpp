/*
 * Keeps a map from panel id to that panel's maker and discarder. NewCustomControl asks the maker
 * for an id; a panel without one gets ids counted up from 1.
 */
#include "controls/control_host.h"

#include <map>

namespace controls {
namespace {

struct Host {
  ControlMaker make;
  ControlDiscarder discard;
  int nextId = 1;  // panels without a maker
};

std::map<int, Host>& Hosts() {
  static std::map<int, Host> hosts;
  return hosts;
}

}  // namespace

void SetControlMaker(int panel, ControlMaker maker, ControlDiscarder discarder) {
  Host& h = Hosts()[panel];
  h.make = std::move(maker);
  h.discard = std::move(discarder);
}

int NewCustomControl(int panel, const ControlRequest& request) {
  // operator[] creates an entry for a panel never seen, so its counter starts at 1.
  Host& h = Hosts()[panel];
  if (h.make) return h.make(request);
  return h.nextId++;
}

void DiscardCustomControl(int panel, int control) {
  // find, not operator[], so discarding on an unknown panel adds no entry.
  auto it = Hosts().find(panel);
  if (it != Hosts().end() && it->second.discard) it->second.discard(control);
}

}  // namespace controls
