-- The version of this program's tables a database is at: one row (ID 1)
-- whose 版本 is the digest of the upgrade this program carries (the
-- statements above declared IF NOT EXISTS, and the fills of rows kept by
-- earlier versions). Written when the database is made and when an upgrade
-- has completed; a log-in that reads its own version here has nothing to
-- add or fill. A database made before it has no such table, and is upgraded.
CREATE TABLE IF NOT EXISTS 数据库版本 (
    ID   INTEGER PRIMARY KEY,
    版本 VARCHAR(64) NOT NULL
);
