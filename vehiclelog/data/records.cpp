// Empty and new records of the vehicle-log files.
#include "vehiclelog/data/records.h"

#include <cstring>

namespace vlog {

RDataItem EmptyRDataItem() {
    RDataItem r;
    std::memset(&r, 0, sizeof(r));
    r.cost = -1;
    r.code = -1;
    return r;
}

FDataItem EmptyFDataItem() {
    FDataItem f;
    std::memset(&f, 0, sizeof(f));
    return f;
}

MDataItem EmptyMDataItem() {
    MDataItem m;
    std::memset(&m, 0, sizeof(m));
    m.amount = -1;
    return m;
}

IDataItem NewIDataItem() {
    IDataItem i;
    std::memset(&i, 0, sizeof(i));
    i.fuelType = -1;
    i.efficiency = -1.0f;
    return i;
}

}  // namespace vlog
