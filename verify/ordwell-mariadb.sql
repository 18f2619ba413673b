-- The tables of the prescription-audit library on a MariaDB store database.
-- Run in the store's database (mariadb --default-character-set=utf8mb4 DB < this file);
-- running it again brings a store laid out by an earlier version up to date.
-- Column order is part of the stored format: do not reorder.

-- The prescription-drug list: a sale line is a prescription line when its
-- approval number is listed.
CREATE TABLE IF NOT EXISTS RecipeEthicals (
    eth_unitcode VARCHAR(40) NOT NULL PRIMARY KEY,
    Memo VARCHAR(255),
    ETH_PZWH VARCHAR(100),
    KEY IX_RecipeEthicals_PZWH (ETH_PZWH)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The pharmacists; each template is hexadecimal text, bytes 0 to 254 scrambled.
CREATE TABLE IF NOT EXISTS ApothecaryInfo (
    Id INT NOT NULL PRIMARY KEY,
    DisphId VARCHAR(20),
    DpName VARCHAR(50),
    CIdCard VARCHAR(20),
    CSex VARCHAR(6),
    Postion VARCHAR(50),
    CEntCode VARCHAR(20),
    BData1 VARCHAR(1500),
    BData2 VARCHAR(1500),
    BData3 VARCHAR(1500),
    BData4 VARCHAR(1500)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row a store and day: the enciphered audit counters.
CREATE TABLE IF NOT EXISTS AuditInfo (
    DpNo VARCHAR(40) NOT NULL,
    AuditDate VARCHAR(20) NOT NULL,
    A VARCHAR(64), B VARCHAR(64), C VARCHAR(64), D VARCHAR(64),
    E VARCHAR(64), F VARCHAR(64), G VARCHAR(64),
    PRIMARY KEY (DpNo, AuditDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row an audited sale, every value scrambled hexadecimal text: eight
-- digits a character of the value (up to four bytes in the national code
-- page), so each column is eight times the store column it comes from.
CREATE TABLE IF NOT EXISTS MessageQueue (
    DpNo VARCHAR(255) NOT NULL DEFAULT '',
    AuditDate VARCHAR(255) NOT NULL DEFAULT '',
    ApothecaryId VARCHAR(255) NOT NULL DEFAULT '',
    ApothecaryName VARCHAR(400) NOT NULL DEFAULT '',
    SellNo VARCHAR(255) NOT NULL,
    KEY IX_MessageQueue_SellNo (SellNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row a line of an audited sale, every value scrambled hexadecimal text.
CREATE TABLE IF NOT EXISTS MessageQueueInfo (
    SellNo VARCHAR(255) NOT NULL,
    AuditDate VARCHAR(255) NOT NULL DEFAULT '',
    GoodsPzwh VARCHAR(480) NOT NULL DEFAULT '',
    GoodsTym VARCHAR(640) NOT NULL DEFAULT '',
    GoodsId VARCHAR(255) NOT NULL DEFAULT '',
    GoodsJx VARCHAR(320) NOT NULL DEFAULT '',
    GoodsForm VARCHAR(480) NOT NULL DEFAULT '',
    GoodsUnit VARCHAR(255) NOT NULL DEFAULT '',
    GoodsCount VARCHAR(255) NOT NULL DEFAULT '',
    GoodsPrice VARCHAR(255) NOT NULL DEFAULT '',
    KEY IX_MessageQueueInfo_SellNo (SellNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The bills whose sale the day's counters already hold (SellNo scrambled as
-- in the queue): a sale's record made again counts nothing.
CREATE TABLE IF NOT EXISTS SellRecorded (
    SellNo VARCHAR(160) NOT NULL PRIMARY KEY,
    AuditDate VARCHAR(20) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A store laid out by an earlier version of this script had every queue
-- column 255 wide, too narrow for a long drug name: run the script again
-- there and these widen them (on a new store they change nothing).
ALTER TABLE MessageQueue MODIFY ApothecaryName VARCHAR(400) NOT NULL DEFAULT '';
ALTER TABLE MessageQueueInfo MODIFY GoodsPzwh VARCHAR(480) NOT NULL DEFAULT '';
ALTER TABLE MessageQueueInfo MODIFY GoodsTym VARCHAR(640) NOT NULL DEFAULT '';
ALTER TABLE MessageQueueInfo MODIFY GoodsJx VARCHAR(320) NOT NULL DEFAULT '';
ALTER TABLE MessageQueueInfo MODIFY GoodsForm VARCHAR(480) NOT NULL DEFAULT '';
