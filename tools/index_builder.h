#pragma once
// Key index files built in memory: a B-tree of the keys of a data file's
// records, laid out as the key index routines read it (records/key_index.h,
// records/index_node.h), every node but the root at least half full.
#include <cstdint>
#include <vector>

#include "tools/catalogue_compiler.h"
#include "tools/data_image.h"
#include "tools/framework_file.h"

using IndexKey = std::vector<uint8_t>;

// The key of data record `record_number` whose group-2 image is `record`:
// the index's key fields' stored bytes, then the record number high byte
// first.
IndexKey record_key(const CatFile& data, const CatFile& index, const uint8_t* record,
                    int32_t record_number);

// Node places an index needs to hold a key for every one of `data_capacity`
// records, whatever the order of inserts and deletes.
int index_capacity(const CatFile& index, int data_capacity);

// The index file holding `keys` (any order, all of the index's key length)
// in a file of `capacity` node places; false when they do not fit.
bool build_index(const CatFile& index, std::vector<IndexKey> keys, int capacity,
                 FrameworkFile& out);

// The keys of every record in use of the data file `file` (described by
// `data`) for `index`.
std::vector<IndexKey> data_keys(const CatFile& data, const FrameworkFile& file,
                                const CatFile& index);
