#pragma once
// What a server restart or a network drop does to the program's PostgreSQL
// connection, done on purpose: its server session is ended from another
// connection (pg_terminate_backend), as an administrator would.
namespace server_session {

// The server process of the program's connection (a statement of its own).
int programSession();
// Ends that session from another connection and waits until the server has
// let it go. The program's connection does not notice until it next talks
// to the server. A failure is a test failure.
void endProgramSession();
// Ends every session of the program's database but the one doing it, as a
// server restart does (the program's, its workers', a second desk's), and
// waits until they are gone.
void endEverySession();

} // namespace server_session
