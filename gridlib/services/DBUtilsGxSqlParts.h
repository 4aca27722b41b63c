// The filter's SQL built with the columns' fields in view: shared by the filter texts and the
// dataset features that put them into a dataset's SQL text.
#pragma once

#include "gridlib/services/DBUtilsGx.h"

#include <functional>
#include <vector>

namespace gxdetail {

// A value the condition names as a parameter.
struct TFilterParamValueGx {
    Variant value;
    bool timeOfDay = false;  // bound as a time of day: the column is a TIME column
};

using TOnePartOverFieldGx = std::function<AnsiString(TSTFilterOperatorGx op, const Variant& value,
                                                     const AnsiString& fieldName, TDataSet* dataSet, TField* field)>;

// The grid's condition with each part made by onePart, which also sees the column's field.
AnsiString GetExpressionAsFilterStringOverFields(IDataServiceGridGx* grid, const TOnePartOverFieldGx& onePart,
                                                 bool useFieldOrigin);
// One SQL part with its values written into the text; a TIME column's values as times of day.
AnsiString GetOneExpressionAsSQLWhereStringOverField(TSTFilterOperatorGx op, const Variant& value,
                                                     const AnsiString& fieldName, TDataSet* dataSet,
                                                     const TDateValueToSQLStringProcGx& dateValueProc, TField* field);
// One SQL part with each value a parameter named paramPrefix and its number, kept in values.
AnsiString GetOneExpressionAsSQLParamString(TSTFilterOperatorGx op, const Variant& value, const AnsiString& fieldName,
                                            std::vector<TFilterParamValueGx>& values, const AnsiString& paramPrefix,
                                            TField* field);
// The time of day of a date-time, as a TIME column holds it.
TDateTime TimeOfDayGx(TDateTime value);

}  // namespace gxdetail
