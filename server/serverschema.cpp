#include "serverschema.h"

namespace survey {

const std::vector<TMigration> &CoreMigrations()
{
    static const std::vector<TMigration> migrations = {
        {1,
         {
             // Companies sign up once; their id is kept upper-cased.
             "create table companies (company text primary key, created text not null)",
             // Passwords only as Argon2id hashes; the e-mail is matched through its
             // lower-cased key.
             "create table users (user_key %ID%, company text not null references "
             "companies(company), email text not null, email_key text not null, "
             "pw_hash text not null, created text not null)",
             "create unique index users_company_email on users (company, email_key)",
             // Sessions are found by a hash of their token; the token itself is never
             // stored.
             "create table sessions (token_hash text primary key, company text not null, "
             "user_key %BIGINT% not null, created %BIGINT% not null, "
             "last_seen %BIGINT% not null)",
             // Projects: deleted ones stay with their data; open_session names the
             // session that holds the edit flag.
             "create table projects (pid %ID%, owner text not null, project_desc text, "
             "project_open integer not null default 0, open_session text, "
             "wave integer not null default 0, create_date text, lang text, "
             "project_active text, startdate text, enddate text, client text, memos text, "
             "deleted integer not null default 0)",
             "create index projects_owner on projects (owner)",
             // Questionnaire rows in upload order (seq).
             "create table qdef (pid %BIGINT% not null, seq integer not null, "
             "project_id text, number integer, ord integer, kind integer, fsize integer, "
             "syncb integer, syncc integer, flags integer, qname text, qtext text, "
             "validb text, validc text, options text, etcs text, validations text, "
             "parent integer, first_child integer, next_sibling integer, battery text, "
             "codeframe text, primary key (pid, seq))",
             "create table codeframes (pid %BIGINT% not null, seq integer not null, "
             "project_id text, qnumber integer, ord integer, code text, rtext text, "
             "parent_code integer, alt_code integer, primary key (pid, seq))",
             // Duplicate (qno, code, optionname) rows are legitimate: no unique key.
             "create table codeoptions (pid %BIGINT% not null, seq integer not null, "
             "project_id text, qno integer, code integer, optionname text, "
             "optionvalue text, primary key (pid, seq))",
             "create table texts (pid %BIGINT% not null, qnumber integer not null, "
             "lang text not null, qtext text, options text, codeframe text, validc text, "
             "battery text, validb text, etcs text, primary key (pid, qnumber, lang))",
             // Uploaded files: their content is in the database since version 4.
             "create table project_files (pid %BIGINT% not null, file_name text not null, "
             "storage_name text not null, size %BIGINT% not null, uploaded text not null, "
             "primary key (pid, file_name))",
         }},
        {4,
         {
             // Throttle counters shared by every process: one row per key and minute, with
             // the attempts made and those that failed.
             "create table throttle (key text primary key, window_start %BIGINT% not null, "
             "hits integer not null, fails integer not null default 0)",
             // Files live in the database, so that any process serves any file.
             "alter table project_files add column content %BLOB%",
             // Uploaded integers are kept whole (SQLite's integer already holds 64 bits).
             "PG:alter table qdef alter column number type bigint, alter column ord type "
             "bigint, alter column kind type bigint, alter column fsize type bigint, "
             "alter column syncb type bigint, alter column syncc type bigint, alter column "
             "flags type bigint, alter column parent type bigint, alter column first_child "
             "type bigint, alter column next_sibling type bigint",
             "PG:alter table codeframes alter column qnumber type bigint, alter column ord "
             "type bigint, alter column parent_code type bigint, alter column alt_code type "
             "bigint",
             "PG:alter table codeoptions alter column qno type bigint, alter column code type "
             "bigint",
         }},
        {5,
         {
             // A change counter per project's sample list, raised by the database on every
             // change of the project's respondent rows, whichever request or process made
             // it: a server process answers a list again from what it built before while
             // the counter says the rows are unchanged.
             "create table if not exists samplelist_versions (pid %BIGINT% primary key, "
             "version %BIGINT% not null)",
             // SQLite: one writer at a time, so a raise per changed row cannot deadlock.
             "SQLITE:create trigger if not exists samplelist_version_insert after insert on "
             "samplelist begin insert into samplelist_versions (pid, version) values "
             "(new.pid, 1) on conflict (pid) do update set version = version + 1; end",
             "SQLITE:create trigger if not exists samplelist_version_update after update on "
             "samplelist begin insert into samplelist_versions (pid, version) values "
             "(new.pid, 1) on conflict (pid) do update set version = version + 1; "
             "insert into samplelist_versions (pid, version) select old.pid, 1 where "
             "old.pid is not new.pid on conflict (pid) do update set version = version + 1; "
             "end",
             "SQLITE:create trigger if not exists samplelist_version_delete after delete on "
             "samplelist begin insert into samplelist_versions (pid, version) values "
             "(old.pid, 1) on conflict (pid) do update set version = version + 1; end",
             // PostgreSQL: the counter's row is locked by the raise until the commit. Raised
             // at the commit (a deferred trigger), a transaction holding it waits for
             // nothing else, so writers of one project's rows cannot deadlock on it; and
             // raised once per transaction and project, not once per row of an upload.
             "PG:create or replace function samplelist_version_raise(p bigint) returns void "
             "language plpgsql as $$ begin "
             "if current_setting('survey.samplelist_raised_' || p, true) is distinct from "
             "'y' then "
             "perform set_config('survey.samplelist_raised_' || p, 'y', true); "
             "insert into samplelist_versions (pid, version) values (p, 1) on conflict (pid) "
             "do update set version = samplelist_versions.version + 1; "
             "end if; end $$",
             "PG:create or replace function samplelist_version_changed() returns trigger "
             "language plpgsql as $$ begin "
             "if tg_op <> 'INSERT' then perform samplelist_version_raise(old.pid); end if; "
             "if tg_op <> 'DELETE' then perform samplelist_version_raise(new.pid); end if; "
             "return null; end $$",
             "PG:drop trigger if exists samplelist_version on samplelist",
             "PG:create constraint trigger samplelist_version after insert or update or delete "
             "on samplelist deferrable initially deferred for each row execute function "
             "samplelist_version_changed()",
         }},
        {6,
         {
             // A questionnaire upload is stored in short steps under a new generation that
             // readers see only once it is whole: the project names the current generation
             // of each table, and the views show only that one.
             "alter table projects add column qdef_gen %BIGINT% not null default 0",
             "alter table projects add column codeframes_gen %BIGINT% not null default 0",
             "alter table projects add column codeoptions_gen %BIGINT% not null default 0",
             "alter table projects add column next_gen %BIGINT% not null default 0",
             // Generations being stored, or replaced and waiting to be removed; `touched`
             // tells an upload in progress from one a stopped process left behind.
             "create table questionnaire_stagings (pid %BIGINT% not null, tbl text not null, "
             "gen %BIGINT% not null, touched %BIGINT% not null, primary key (pid, tbl, gen))",
             "create table qdef_rows (pid %BIGINT% not null, gen %BIGINT% not null default 0, "
             "seq integer not null, project_id text, number %BIGINT%, ord %BIGINT%, "
             "kind %BIGINT%, fsize %BIGINT%, syncb %BIGINT%, syncc %BIGINT%, flags %BIGINT%, "
             "qname text, qtext text, validb text, validc text, options text, etcs text, "
             "validations text, parent %BIGINT%, first_child %BIGINT%, "
             "next_sibling %BIGINT%, battery text, codeframe text, "
             "primary key (pid, gen, seq))",
             "insert into qdef_rows (pid, seq, project_id, number, ord, kind, fsize, syncb, "
             "syncc, flags, qname, qtext, validb, validc, options, etcs, validations, parent, "
             "first_child, next_sibling, battery, codeframe) select pid, seq, project_id, "
             "number, ord, kind, fsize, syncb, syncc, flags, qname, qtext, validb, validc, "
             "options, etcs, validations, parent, first_child, next_sibling, battery, "
             "codeframe from qdef",
             "drop table qdef",
             "create view qdef as select r.pid, r.seq, r.project_id, r.number, r.ord, r.kind, "
             "r.fsize, r.syncb, r.syncc, r.flags, r.qname, r.qtext, r.validb, r.validc, "
             "r.options, r.etcs, r.validations, r.parent, r.first_child, r.next_sibling, "
             "r.battery, r.codeframe from qdef_rows r join projects p on p.pid = r.pid and "
             "p.qdef_gen = r.gen",
             "create table codeframes_rows (pid %BIGINT% not null, "
             "gen %BIGINT% not null default 0, seq integer not null, project_id text, "
             "qnumber %BIGINT%, ord %BIGINT%, code text, rtext text, parent_code %BIGINT%, "
             "alt_code %BIGINT%, primary key (pid, gen, seq))",
             "insert into codeframes_rows (pid, seq, project_id, qnumber, ord, code, rtext, "
             "parent_code, alt_code) select pid, seq, project_id, qnumber, ord, code, rtext, "
             "parent_code, alt_code from codeframes",
             "drop table codeframes",
             "create view codeframes as select r.pid, r.seq, r.project_id, r.qnumber, r.ord, "
             "r.code, r.rtext, r.parent_code, r.alt_code from codeframes_rows r join "
             "projects p on p.pid = r.pid and p.codeframes_gen = r.gen",
             "create table codeoptions_rows (pid %BIGINT% not null, "
             "gen %BIGINT% not null default 0, seq integer not null, project_id text, "
             "qno %BIGINT%, code %BIGINT%, optionname text, optionvalue text, "
             "primary key (pid, gen, seq))",
             "insert into codeoptions_rows (pid, seq, project_id, qno, code, optionname, "
             "optionvalue) select pid, seq, project_id, qno, code, optionname, optionvalue "
             "from codeoptions",
             "drop table codeoptions",
             "create view codeoptions as select r.pid, r.seq, r.project_id, r.qno, r.code, "
             "r.optionname, r.optionvalue from codeoptions_rows r join projects p on "
             "p.pid = r.pid and p.codeoptions_gen = r.gen",
         }},
        // Addresses from which each user has logged in: a right password from one of them
        // is not held back by guessers elsewhere.
        {7,
         {
             "create table login_addresses (company text not null, email_key text not null, "
             "address text not null, last_ok %BIGINT% not null, "
             "primary key (company, email_key, address))",
         }},
        {8,
         {
             // A frequency reads one question's answers, counted by code in code order:
             // without this index both back ends rather walk every answer of the project
             // in code order.
             "create index answers_question_code on answers (pid, qno, subs, rcode, rid)",
             // A question's row and a frame's lines are looked up by number, in the current
             // generation.
             "create index qdef_rows_number on qdef_rows (pid, gen, number)",
             "create index codeframes_rows_qnumber on codeframes_rows (pid, gen, qnumber)",
         }},
        {9,
         {
             // A large sample upload is stored in short steps under a registration that
             // hides its rows from every reader until one short step drops it: the list
             // is seen without the upload or with all of it. Requests write the stored
             // rows; everything reads the view.
             "alter table samplelist rename to samplelist_rows",
             "alter table samplelist_rows add column upload %BIGINT% not null default 0",
             "create table sample_stagings (gen %ID%, pid %BIGINT% not null, "
             "touched %BIGINT% not null)",
             "create index samplelist_rows_upload on samplelist_rows (upload)",
             "create view samplelist as select pkid, pid, sid, rid, oid, status, first_name, "
             "last_name, email, pw, phone, fax, custom_url, custom_data, etcs, askedqlist, "
             "interviewer_id, keycode, created, ltime, deleted from samplelist_rows where "
             "upload not in (select gen from sample_stagings)",
         }},
    };
    return migrations;
}

} // namespace survey
