-- The one database of the introduction-letter system (SQLCipher).
-- Column kinds travel in the declared types, which the data layer reads back:
--   INTEGER PRIMARY KEY = AutoNumber, INTEGER = Long, REAL = Number, "DATE TEXT" = Date (yyyy-MM-dd),
--   "YESNO INTEGER" = Yes/No (0/1), "MEMO TEXT" = Memo, TEXT = Text.
-- The second word of DATE/MEMO/YESNO keeps SQLite's storage affinity right (text stays text: "0123" is not 123).

CREATE TABLE SchemaVersion (Version INTEGER NOT NULL);
INSERT INTO SchemaVersion (Version) VALUES (1);

CREATE TABLE R_Item (
    ItemID   INTEGER PRIMARY KEY,
    Year     INTEGER,
    YearText TEXT,
    CorpName TEXT
);

CREATE TABLE R_RefList (
    ItemID       INTEGER REFERENCES R_Item (ItemID),
    RefNumber    TEXT,
    ProjectName  TEXT,
    BuildUnits   TEXT,
    Introducer   TEXT,
    IntUserCount TEXT,
    IntContact   TEXT,
    Auditing     TEXT,
    Status       TEXT,
    DateStart    DATE TEXT,
    DateEnd      DATE TEXT,
    BuildType    TEXT,
    XMJL         TEXT,
    JSFZR        TEXT,
    SGR          TEXT,
    ZJR          TEXT,
    AQR          TEXT,
    Affiche      TEXT,
    Supply       TEXT,
    AppUnit      TEXT,
    Transactor   TEXT,
    TraTel       TEXT,
    SignUpAddres TEXT,
    SignUpCost   REAL,
    ElseCost     REAL,
    CountCost    REAL,
    ISZhongbiao  TEXT,
    ZBCost       REAL,
    ArtName      TEXT,
    A_Sex        TEXT,
    A_age        TEXT,
    A_Bumen      TEXT,
    A_ZhiWu      TEXT,
    A_DW         TEXT,
    A_CardCode   TEXT,
    A_Memo       TEXT,
    Memo         MEMO TEXT,
    BlankOut     INTEGER,
    ArtPerson    TEXT,
    ArtCardCode  TEXT
);
CREATE INDEX IX_RefList_Item ON R_RefList (ItemID);
CREATE INDEX IX_RefList_Item_Date ON R_RefList (ItemID, DateStart);
CREATE INDEX IX_RefList_Item_Project ON R_RefList (ItemID, ProjectName);

CREATE TABLE R_Corp (
    CorpName     TEXT,
    CorpTel      TEXT,
    CorpFax      TEXT,
    CorpAddress  TEXT,
    LicenceName  TEXT,
    RefCodeShort TEXT
);

CREATE TABLE R_Report (
    ID         INTEGER PRIMARY KEY,
    ReportName TEXT,
    ReportPath TEXT
);

CREATE TABLE W_Report (
    ID         INTEGER PRIMARY KEY,
    ReportName TEXT,
    ReportPath TEXT
);

CREATE TABLE I_SysUser (
    Name TEXT,
    Pass TEXT,
    Pur  TEXT
);

CREATE TABLE E_Client (
    Name    TEXT,
    Sex     TEXT,
    Age     TEXT,
    Branch  TEXT,
    Duty    TEXT,
    Company TEXT,
    CardID  TEXT
);

CREATE TABLE E_Transactor (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_Auditing   (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_XMJL       (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_JSFZR      (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_SGR        (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_ZJR        (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE E_AQR        (ID INTEGER PRIMARY KEY, Name TEXT);

CREATE TABLE S_ColConfig (
    "Index"  INTEGER,
    ColName  TEXT,
    ColWidth INTEGER,
    IsShow   YESNO INTEGER
);
