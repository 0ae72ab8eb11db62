#pragma once
// Structural check of a whole key index, for tests and the data tool.
#include <cstdint>
#include <string>
#include <vector>

// Walks every node of the index open on `index_handle` (holding record 0
// locked) and lists what is wrong, one line each; an empty list is a sound
// index. Checked: header values in range, keys ascending across the whole
// tree, every leaf at depth `levels`, every node but the root holding
// node_keys/2 to node_keys keys, no node reached twice, record_count equal to
// the nodes reached, every other place 1..capacity free.
std::vector<std::string> check_index(int index_handle);
