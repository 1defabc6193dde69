// SPDX-License-Identifier: MIT
// C++ symbols for a fixture: namespaces, templates, overloads, operators and
// data, so that the table holds long mangled names of many shapes.
#include <map>
#include <string>
#include <vector>

namespace fixture {

template <class T>
struct box {
    T value;
    T get() const;
    box operator+(const box &o) const;
};
template <class T> T box<T>::get() const { return value; }
template <class T> box<T> box<T>::operator+(const box &o) const { return box{value + o.value}; }

template struct box<int>;
template struct box<double>;
template struct box<std::string>;

int count(const std::vector<std::string> &v) { return static_cast<int>(v.size()); }
int count(const std::map<std::string, std::vector<int>> &m) { return static_cast<int>(m.size()); }

int table[4] = {1, 2, 3, 4};

} // namespace fixture

extern "C" int fixture_c_name(void) { return fixture::table[0]; }
