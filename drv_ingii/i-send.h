// Sending a statement with one parameter row through OpenAPI.
#pragma once

#include <cstdint>

#include "drv_ingii/i-desc.h"

// Starts a query of the statement in its connection's transaction (queryType and text as
// IIapi_query takes them): the statement's handle and the transaction's are the query's after.
uint32_t IngStartQuery(IngStmt* s, int queryType, const char* text, bool parameters);

// Sends the statement for one parameter row: queryType 2 execute the prepared statement,
// 3 open a cursor, 8 execute the procedure. 43 for any other type.
uint32_t IngExecuteParam(IngStmt* s, uint32_t row, int queryType, uint32_t* rowCount);

// Whether row r of the statement's parameter array is one the application asked to be left out.
bool IngParamRowIgnored(const IngStmt* s, uint32_t r);

// Executes the prepared statement for rows from..to-1 of its parameter array in one engine call,
// the rows left out skipped. *rowCount: the rows the executed rows changed; *next: the first row
// not executed (to when all were; the failed row when one failed, its error answered). A row
// that would send a long value is not executed here: *next names it, and the answer is 0.
uint32_t IngExecuteRows(IngStmt* s, uint32_t from, uint32_t to, uint32_t* rowCount, uint32_t* next);

// After a procedure's output row: reads the return value and closes the OpenAPI statement.
uint32_t IngStmtFinish(IngStmt* s, int32_t* returnValue);
