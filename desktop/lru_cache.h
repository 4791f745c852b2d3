// A cache of a bounded number of values under 64-bit keys that gives the least recently used
// one over when it is full. Once it is full, putting a new value reuses the storage of the one
// given over: a value keeping its buffers (a texture's pixels, a list of indices) lets a cache
// in steady use allocate nothing. Keys are hashes: a value keeps what it was made from, so that
// a caller can tell a collision from a hit (and put over it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rd {

/// FNV-1a over `bytes`, continuing from `hash`.
inline std::uint64_t hashBytes(const void* bytes, std::size_t n, std::uint64_t hash = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}
inline std::uint64_t hashText(std::string_view s, std::uint64_t hash = 14695981039346656037ull) {
    // The length first, so that "ab"+"c" and "a"+"bc" differ.
    const std::uint64_t n = s.size();
    return hashBytes(s.data(), s.size(), hashBytes(&n, sizeof n, hash));
}
template <class T>
std::uint64_t hashValue(const T& v, std::uint64_t hash) {
    return hashBytes(&v, sizeof v, hash);
}

template <class Value>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {
        index_.reserve(capacity_);
    }

    /// Makes the storage of every value the cache can hold now, so that filling it allocates
    /// nothing either (for a cache filled on the frame path, by values that hold no buffers).
    void makeAhead() {
        std::unordered_map<std::uint64_t, typename std::list<Entry>::iterator> maker;
        for (std::size_t i = index_.size() + spareNodes_.size(); i < capacity_; ++i) {
            spare_.push_back({0, Value{}});
            maker.emplace(0, spare_.end());
            spareNodes_.push_back(maker.extract(0));
        }
    }

    std::size_t size() const { return index_.size(); }
    std::size_t capacity() const { return capacity_; }

    /// The value under `key`, now the most recently used; null when there is none.
    Value* find(std::uint64_t key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->value;
    }

    /// A value to fill under `key`, now the most recently used: the one under `key` already,
    /// else the least recently used one when the cache is full, else a new one. `drop(value)`
    /// sees a value that was kept before it is handed out for reuse.
    template <class Drop>
    Value& put(std::uint64_t key, Drop&& drop) {
        if (const auto it = index_.find(key); it != index_.end()) {
            drop(it->second->value);
            order_.splice(order_.begin(), order_, it->second);
            return it->second->value;
        }
        if (index_.size() >= capacity_) {
            const auto last = std::prev(order_.end());
            drop(last->value);
            auto node = index_.extract(last->key);
            node.key() = key;
            index_.insert(std::move(node));
            last->key = key;
            order_.splice(order_.begin(), order_, last);
            return last->value;
        }
        if (!spareNodes_.empty()) {
            order_.splice(order_.begin(), spare_, spare_.begin());
            order_.front() = {key, Value{}};
            auto node = std::move(spareNodes_.back());
            spareNodes_.pop_back();
            node.key() = key;
            node.mapped() = order_.begin();
            index_.insert(std::move(node));
            return order_.front().value;
        }
        order_.push_front({key, Value{}});
        index_.emplace(key, order_.begin());
        return order_.front().value;
    }

    /// The least recently used value, or null when empty.
    Value* oldest() { return order_.empty() ? nullptr : &order_.back().value; }

    /// Gives the least recently used value up (`drop` sees it first); false when empty.
    template <class Drop>
    bool dropOldest(Drop&& drop) {
        if (order_.empty()) return false;
        drop(order_.back().value);
        index_.erase(order_.back().key);
        order_.pop_back();
        return true;
    }

    /// Gives every value up (`drop` sees each first).
    template <class Drop>
    void clear(Drop&& drop) {
        for (Entry& e : order_) drop(e.value);
        order_.clear();
        index_.clear();
    }

private:
    struct Entry {
        std::uint64_t key;
        Value value;
    };
    std::size_t capacity_;
    std::list<Entry> order_;  // most recently used first
    std::list<Entry> spare_;  // made ahead, not yet used
    std::vector<typename std::unordered_map<std::uint64_t, typename std::list<Entry>::iterator>::node_type> spareNodes_;
    std::unordered_map<std::uint64_t, typename std::list<Entry>::iterator> index_;
};

}  // namespace rd
