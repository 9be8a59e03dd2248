// Record lists of machines that have ended, kept for the next machine of the thread. A poll that runs for
// seconds of platform time records thousands of PEI and PPI calls: grown from nothing, each new machine's
// lists are mapped and faulted in anew, page by page, which costs more than the calls themselves.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_SPARE_VECTORS_H_
#define SIMULATOR_CORE_SPARE_VECTORS_H_

#include <utility>
#include <vector>

namespace sim {

template <class T>
class SpareVectors {
 public:
  // An empty list, with the room of one that an ended machine gave back (at least `reserve`).
  static std::vector<T> Take(size_t reserve) {
    std::vector<std::vector<T>> &spares = Spares();
    std::vector<T> list;
    if (!spares.empty()) {
      list = std::move(spares.back());
      spares.pop_back();
      list.clear();
    }
    list.reserve(reserve);
    return list;
  }
  static void GiveBack(std::vector<T> &&list) {
    std::vector<std::vector<T>> &spares = Spares();
    if (spares.size() < kKept) spares.push_back(std::move(list));
  }

 private:
  static constexpr size_t kKept = 2;  // machines of a thread alive at once, as a test's two
  static std::vector<std::vector<T>> &Spares() {
    thread_local std::vector<std::vector<T>> spares;
    return spares;
  }
};

}  // namespace sim

#endif
