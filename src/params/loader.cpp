#include "params/loader.hpp"
// Placeholder: implemented with the parameter subsystem.
namespace cg {
EnergyTables init(std::string_view, std::string_view) { return EnergyTables{}; }
}  // namespace cg
