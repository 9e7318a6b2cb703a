// The text-model reader, the one-state uniform model and the reference chains.
#include "automata/model_reader.h"

#include <map>
#include <utility>
#include <vector>

#include "foundation/config.h"

namespace {

// An automaton built by the constructor from tables, which walks from a random start.
// Tables that give the walk no probability row to draw from or no transition row to
// follow are kept as they are, with start state 0, no sample and the platform
// generator left alone.
PFSA from_tables(pit_table pit, aut_table aut) {
    const bool drawable = !pit.empty() && !pit.begin()->second.empty();
    const bool movable = !aut.empty() && !aut.begin()->second.empty();
    if (drawable && movable) return PFSA(std::move(pit), std::move(aut));
    return PFSA(std::move(pit), std::move(aut), 0, 0);
}

// Table rows (column -> value) as probability rows, values in column order.
pit_table as_rows(const std::map<int, std::map<symbol, double>>& table) {
    pit_table rows;
    for (const auto& [r, columns] : table) {
        std::vector<double>& row = rows[r];
        row.reserve(columns.size());
        for (const auto& entry : columns) row.push_back(entry.second);
    }
    return rows;
}

// One row of K entries 1/K per transition row, K the entries of row 0.
pit_table uniform_rows(const aut_table& aut) {
    const auto row0 = aut.find(0);
    const std::size_t k = row0 == aut.end() ? 0 : row0->second.size();
    pit_table rows;
    for (const auto& entry : aut)
        rows.emplace_hint(rows.end(), entry.first,
                          std::vector<double>(k, k == 0 ? 0.0 : 1.0 / static_cast<double>(k)));
    return rows;
}

aut_table chain_transitions(unsigned int k, unsigned int n, const std::string& type) {
    using step_rule =
        unsigned long long (*)(unsigned long long, unsigned long long, unsigned long long);
    step_rule next = nullptr;
    if (type == "M")
        next = [](unsigned long long i, unsigned long long s, unsigned long long k_) {
            return i * k_ + s;
        };
    else if (type == "T")
        next = [](unsigned long long i, unsigned long long s, unsigned long long) {
            return i + 1 + s;
        };
    else if (type == "S")
        next = [](unsigned long long i, unsigned long long s, unsigned long long) { return i + s; };
    aut_table aut;
    if (next == nullptr) return aut;
    for (unsigned int i = 0; i < n; ++i) {
        std::map<symbol, int>& row = aut[static_cast<int>(i)];
        for (unsigned int s = 0; s < k; ++s)
            row.emplace_hint(row.end(), symbol(s), static_cast<int>(next(i, s, k) % n));
    }
    return aut;
}

// With more symbols than states, rotations of the ramp (j + 1)/(k + 1) over its total;
// otherwise the first k entries of a rotation of the ramp (j + 1)/(n + 1), each row
// over its own sum.
pit_table ramp_rows(unsigned int k, unsigned int n) {
    pit_table rows;
    if (k > n) {
        std::vector<double> w(k);
        double total = 0.0;
        for (unsigned int j = 0; j < k; ++j) {
            w[j] = static_cast<double>(j + 1) / static_cast<double>(k + 1);
            total += w[j];
        }
        for (unsigned int i = 0; i < n; ++i) {
            std::vector<double>& row = rows[static_cast<int>(i)];
            for (unsigned int s = 0; s < k; ++s) row.push_back(w[(i + s) % k] / total);
        }
        return rows;
    }
    std::vector<double> v(n);
    for (unsigned int j = 0; j < n; ++j)
        v[j] = static_cast<double>(j + 1) / static_cast<double>(n + 1);
    for (unsigned int i = 0; i < n; ++i) {
        std::vector<double>& row = rows[static_cast<int>(i)];
        double sum = 0.0;
        for (unsigned int s = 0; s < k; ++s) {
            row.push_back(v[(static_cast<unsigned long long>(i) + s + 1) % n]);
            sum += row.back();
        }
        if (sum > 0.0)
            for (double& p : row) p = p / sum;
    }
    return rows;
}

}  // namespace

namespace SCC_UTIL__ {

PFSA read_mc(std::string filename, std::string type) {
    const CONFIG file(std::move(filename));
    aut_table aut;
    file.set_map(aut, "CONNX");
    std::map<int, std::map<symbol, double>> table;
    file.set_map(table, "PITILDE");
    pit_table crossed = as_rows(table);
    // One file's blocks always hold one row per state; blocks that disagree describe no
    // automaton.
    const bool agree = aut.empty() || crossed.empty() || aut.size() == crossed.size();
    PFSA model = agree ? from_tables(type == "XPFSA" ? uniform_rows(aut) : crossed, aut) : PFSA();
    if (agree) model.Xpit = std::move(crossed);
    return model;
}

PFSA FWN(unsigned int n) {
    aut_table aut;
    std::map<symbol, int>& row = aut[0];
    for (unsigned int s = 0; s < n; ++s) row.emplace_hint(row.end(), symbol(s), 0);
    pit_table pit;
    pit[0] = std::vector<double>(n, n == 0 ? 0.0 : 1.0 / static_cast<double>(n));
    return from_tables(std::move(pit), std::move(aut));
}

PFSA generate_mc(unsigned int k, unsigned int n, std::string type) {
    if (n <= 1) return FWN(k);
    return from_tables(ramp_rows(k, n), chain_transitions(k, n, type));
}

}  // namespace SCC_UTIL__
