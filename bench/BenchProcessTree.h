// The memory of this process and of every process under it (a page engine lays pages out in
// processes of its own): what a benchmark of a page reports as the growth of the program with its
// page engine.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "BenchMemory.h"

namespace qrv::bench {

// The processes under this one, found by their parents in /proc, this one first.
inline std::vector<pid_t> ProcessTree() {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The parent is the second field after the command's closing bracket.
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      long parent = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2)
        children[static_cast<pid_t>(parent)].push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> tree{::getpid()};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const pid_t child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

// The resident memory of each process of the tree now, in KiB, and its peak reset to it.
inline std::map<pid_t, std::int64_t> ResidentNow() {
  std::map<pid_t, std::int64_t> resident;
  for (const pid_t pid : ProcessTree()) {
    resident[pid] = std::max<std::int64_t>(StatusKiB(std::to_string(pid), "VmRSS"), 0);
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
  }
  return resident;
}

// The peaks since ResidentNow, summed over the tree, less what the processes held then (a process
// started since counts whole), in MiB.
inline double GrowthMiB(const std::map<pid_t, std::int64_t>& before) {
  std::int64_t grown = 0;
  for (const pid_t pid : ProcessTree()) {
    const auto known = before.find(pid);
    grown += std::max<std::int64_t>(StatusKiB(std::to_string(pid), "VmHWM"), 0) -
             (known == before.end() ? 0 : known->second);
  }
  return static_cast<double>(grown) / 1024;
}

}  // namespace qrv::bench
