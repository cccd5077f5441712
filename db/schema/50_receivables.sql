-- Receivables: the ledger WYZJ itself sits with the spaces (30_spaces.sql).

-- At most one base receivable per month, charge item and payer, whichever
-- workstation writes it: the guarded insert of the generation and of
-- prepayment skips a row this index refuses. Discount difference rows
-- (dated in ZJ_Bdrq) repeat month, item and payer and stay outside.
CREATE UNIQUE INDEX ux_WYZJ_登记月 ON WYZJ (DJ_ID, ZJ_LX, ZJ_CNY) WHERE DJ_ID IS NOT NULL AND ZJ_Bdrq IS NULL;
CREATE UNIQUE INDEX ux_WYZJ_产权月 ON WYZJ (CW_ID, ZJ_LX, ZJ_CNY) WHERE CW_ID IS NOT NULL AND ZJ_Bdrq IS NULL;
