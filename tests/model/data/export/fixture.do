********* Variable Labels ************
label variable q1 "[q1] :: Your gender?"
label variable q2_1 "[COL_1] :: Colours you like_1"
label variable q2_2 "[COL_2] :: Colours you like_2"
label variable E3 "[q3ez0] :: Rate the <p>product</p> - OR"
label variable q3e1 "[q3e1] :: Rate the <p>product</p> - Taste"
label variable q3e2 "[q3e2] :: Rate the <p>product</p> - Price"
label variable q3ez1 "[q3e-1] :: Rate the <p>product</p> - "
label variable q4_z1 "[LOOP_z1] :: Brands - OR_1"
label variable q4_z2 "[LOOP_z2] :: Brands - OR_2"
label variable q5_z1_2 "[q5s100001] :: Bought it? : Brand A"
label variable q5_z2_2 "[q5s100002] :: Bought it? : Brand B"
label variable q5_z1 "[q5s-1] :: Bought it? : "
label variable q5_z2 "[q5s-2] :: Bought it? : "
label variable q7_1 `"[q7_1] :: Say "why"_1"'
label variable q7_2 `"[q7_2] :: Say "why"_2"'
label variable q8 "[q8] :: Never asked"

#delimit ;
label define cf__4 
100001   "Brand A"
100002   "Brand B"
;
label value q4_z1 q4_z2  cf__4;
label define cf__3 
1   "Taste"
2   "Price"
;
label value E3  cf__3;
label define cf_1 
1   "Male"
2   "Female"
;
label value q1  cf_1;
label define cf_2 
1   "Red"
2   "Green"
3   "Blue"
;
label value q2_1 q2_2  cf_2;
label define cf_3 
1   "Good"
2   "Bad"
100005   "Smell"
;
label value q3e1 q3e2 q3ez1  cf_3;
label define cf_5 
1   "Yes"
2   "No"
;
label value q5_z1_2 q5_z2_2 q5_z1 q5_z2  cf_5;
label define cf_7 
1   "Price"
99008   "Other"
100010   "He said 'hi'"
100011   "line1\nline2"
100012   "a\nb\nc"
;
label value q7_1 q7_2  cf_7;
label define cf_8 
1   "A"
;
label value q8  cf_8;
#delimit cr
