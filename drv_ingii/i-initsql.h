// The data source's initial SQL file, run on every new session.
#pragma once

#include <cstdint>
#include <string>

struct IngConn;

// What IngRunInitialSql answers when memory ran out: the requests from there on were not run.
constexpr int kInitialSqlNoMemory = -2;

// 0 when every request of the file ended, -1 when the file could not be opened or the last
// request had no ";", kInitialSqlNoMemory. Failing requests are logged and do not stop the file;
// a request that runs out of memory stops it.
int IngRunInitialSql(IngConn* c, const char* fileName);

// The file name with ".sql" added when its last path component has no extension.
std::string IngInitialSqlPath(const char* fileName);
