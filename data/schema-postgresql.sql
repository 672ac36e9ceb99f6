-- The one database of the introduction-letter system on a PostgreSQL server: the same tables and columns as
-- schema.sql, spelled as there (quoted), so that the program's SQL runs on both.
-- Column kinds travel in the types, which the data layer reads from the catalogue:
--   bigint primary key = AutoNumber, bigint = Long, double precision = Number, datetext = Date (yyyy-MM-dd),
--   yesno = Yes/No (0/1), memotext = Memo, text = Text.
-- Every table has a "rowid" column, last, so that an insert without a column list fills the same columns as in
-- the file engine: the stored row's number, as the file engine has one; where a table has its own whole-number
-- key, rowid is that key.

CREATE COLLATION IF NOT EXISTS pinyin (provider = icu, locale = 'zh-u-co-pinyin');
CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

CREATE DOMAIN datetext AS text;
CREATE DOMAIN memotext AS text;
CREATE DOMAIN yesno AS bigint;

-- The file engine's own functions that the program's SQL uses.
CREATE FUNCTION typeof(anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN $1 IS NULL THEN 'null'
                WHEN pg_typeof($1) IN ('bigint'::regtype, 'integer'::regtype, 'smallint'::regtype, 'yesno'::regtype) THEN 'integer'
                WHEN pg_typeof($1) IN ('double precision'::regtype, 'real'::regtype, 'numeric'::regtype) THEN 'real'
                WHEN pg_typeof($1) = 'bytea'::regtype THEN 'blob'
                ELSE 'text' END $$;
CREATE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double precision, INITCOND = '0');
CREATE FUNCTION glob_match(text, text) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT $1 ~ ('^' || replace(replace(regexp_replace($2, '([.+(){}|^$\\])', '\\\1', 'g'), '*', '.*'), '?', '.') || '$') $$;
CREATE OPERATOR #~# (LEFTARG = text, RIGHTARG = text, FUNCTION = glob_match);

-- Tells every seat which table changed, when the change commits.
CREATE FUNCTION notify_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('intro_letters_changed', TG_TABLE_NAME);
    RETURN NULL;
END $$;

-- A key the program sets itself (Max + 1) and one the server hands out never meet: the sequence moves past
-- every key written by hand.
CREATE FUNCTION next_key() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    seq text := TG_ARGV[0];
    col text := TG_ARGV[1];
    given bigint := (to_jsonb(NEW) ->> col)::bigint;
BEGIN
    IF given IS NULL THEN
        NEW := jsonb_populate_record(NEW, jsonb_build_object(col, nextval(seq)));
    ELSIF given > (SELECT COALESCE(s.last_value, 0) FROM pg_sequences s
                   WHERE s.schemaname = current_schema() AND s.sequencename = seq) THEN
        PERFORM setval(seq, given);
    END IF;
    RETURN NEW;
END $$;

CREATE TABLE "SchemaVersion" ("Version" bigint NOT NULL, rowid bigserial);
INSERT INTO "SchemaVersion" ("Version") VALUES (1);

CREATE SEQUENCE r_item_key;
CREATE TABLE "R_Item" (
    "ItemID"   bigint PRIMARY KEY,
    "Year"     bigint,
    "YearText" text,
    "CorpName" text,
    rowid      bigint GENERATED ALWAYS AS ("ItemID") STORED
);
CREATE TRIGGER r_item_key BEFORE INSERT ON "R_Item" FOR EACH ROW EXECUTE FUNCTION next_key('r_item_key', 'ItemID');

CREATE TABLE "R_RefList" (
    "ItemID"       bigint REFERENCES "R_Item" ("ItemID"),
    "RefNumber"    text,
    "ProjectName"  text,
    "BuildUnits"   text,
    "Introducer"   text,
    "IntUserCount" text,
    "IntContact"   text,
    "Auditing"     text,
    "Status"       text,
    "DateStart"    datetext,
    "DateEnd"      datetext,
    "BuildType"    text,
    "XMJL"         text,
    "JSFZR"        text,
    "SGR"          text,
    "ZJR"          text,
    "AQR"          text,
    "Affiche"      text,
    "Supply"       text,
    "AppUnit"      text,
    "Transactor"   text,
    "TraTel"       text,
    "SignUpAddres" text,
    "SignUpCost"   double precision,
    "ElseCost"     double precision,
    "CountCost"    double precision,
    "ISZhongbiao"  text,
    "ZBCost"       double precision,
    "ArtName"      text,
    "A_Sex"        text,
    "A_age"        text,
    "A_Bumen"      text,
    "A_ZhiWu"      text,
    "A_DW"         text,
    "A_CardCode"   text,
    "A_Memo"       text,
    "Memo"         memotext,
    "BlankOut"     bigint,
    "ArtPerson"    text,
    "ArtCardCode"  text,
    rowid          bigserial PRIMARY KEY
);
CREATE INDEX "IX_RefList_Item" ON "R_RefList" ("ItemID");
CREATE INDEX "IX_RefList_Item_Date" ON "R_RefList" ("ItemID", "DateStart");
CREATE INDEX "IX_RefList_Item_Project" ON "R_RefList" ("ItemID", "ProjectName");
-- Two seats never hold the same number in one account set.
CREATE UNIQUE INDEX "UX_RefList_Item_Number" ON "R_RefList" ("ItemID", "RefNumber")
    WHERE "RefNumber" IS NOT NULL AND "RefNumber" <> '';

CREATE TABLE "R_Corp" (
    "CorpName"     text,
    "CorpTel"      text,
    "CorpFax"      text,
    "CorpAddress"  text,
    "LicenceName"  text,
    "RefCodeShort" text,
    rowid          bigserial PRIMARY KEY
);

CREATE SEQUENCE r_report_key;
CREATE TABLE "R_Report" (
    "ID"         bigint PRIMARY KEY,
    "ReportName" text,
    "ReportPath" text,
    rowid        bigint GENERATED ALWAYS AS ("ID") STORED
);
CREATE TRIGGER r_report_key BEFORE INSERT ON "R_Report" FOR EACH ROW EXECUTE FUNCTION next_key('r_report_key', 'ID');

CREATE SEQUENCE w_report_key;
CREATE TABLE "W_Report" (
    "ID"         bigint PRIMARY KEY,
    "ReportName" text,
    "ReportPath" text,
    rowid        bigint GENERATED ALWAYS AS ("ID") STORED
);
CREATE TRIGGER w_report_key BEFORE INSERT ON "W_Report" FOR EACH ROW EXECUTE FUNCTION next_key('w_report_key', 'ID');

CREATE TABLE "I_SysUser" (
    "Name" text,
    "Pass" text,
    "Pur"  text,
    rowid  bigserial PRIMARY KEY
);

CREATE TABLE "E_Client" (
    "Name"    text,
    "Sex"     text,
    "Age"     text,
    "Branch"  text,
    "Duty"    text,
    "Company" text,
    "CardID"  text,
    rowid     bigserial PRIMARY KEY
);

CREATE TABLE "S_ColConfig" (
    "Index"    bigint,
    "ColName"  text,
    "ColWidth" bigint,
    "IsShow"   yesno,
    rowid      bigserial PRIMARY KEY
);

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['E_Transactor', 'E_Auditing', 'E_XMJL', 'E_JSFZR', 'E_SGR', 'E_ZJR', 'E_AQR'] LOOP
        EXECUTE format('CREATE SEQUENCE %I', lower(t) || '_key');
        EXECUTE format('CREATE TABLE %I ("ID" bigint PRIMARY KEY, "Name" text, rowid bigint GENERATED ALWAYS AS ("ID") STORED)', t);
        EXECUTE format('CREATE TRIGGER %I BEFORE INSERT ON %I FOR EACH ROW EXECUTE FUNCTION next_key(%L, %L)',
                       lower(t) || '_key', t, lower(t) || '_key', 'ID');
    END LOOP;
    FOREACH t IN ARRAY ARRAY['R_Item', 'R_RefList', 'R_Corp', 'R_Report', 'W_Report', 'I_SysUser', 'E_Client',
                             'S_ColConfig', 'E_Transactor', 'E_Auditing', 'E_XMJL', 'E_JSFZR', 'E_SGR', 'E_ZJR', 'E_AQR'] LOOP
        EXECUTE format('CREATE TRIGGER notify_change AFTER INSERT OR UPDATE OR DELETE ON %I '
                       'FOR EACH STATEMENT EXECUTE FUNCTION notify_change()', t);
    END LOOP;
END $$;
